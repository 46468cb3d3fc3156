object F: TForm1
  Caption = 'a'#13'b' + 'c'
  Font.Style = [fsBold]
  OnCreate = FormCreate
  object Timer1: TTimer
    Interval = $10
  end
end
