object Form1: TForm1
  Left = 160
  Top = 153
  BorderStyle = bsNone
  Caption = 'Zorbu/Merovac'
  ClientHeight = 223
  ClientWidth = 262
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  OldCreateOrder = False
  Position = poDesktopCenter
  OnCreate = FormCreate
  OnShow = FormShow
  PixelsPerInch = 96
  TextHeight = 13
  object Image1: TImage
    Left = 0
    Top = 0
    Width = 262
    Height = 223
    Align = alClient
    Picture.File = 'UMain.jpg'
  end
  object Label1: TLabel
    Left = 140
    Top = 192
    Width = 81
    Height = 20
    Cursor = crHourGlass
    Caption = 'Waiting....'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clCaptionText
    Font.Height = -16
    Font.Name = 'MS Sans Serif'
    Font.Style = [fsBold]
    ParentFont = False
    Transparent = True
  end
  object Timer1: TTimer
    Enabled = False
    OnTimer = Timer1Timer
    Left = 8
    Top = 8
  end
end
